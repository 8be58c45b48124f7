#pragma once

#include <QString>

// The standard texts of the text-selection toolbar in one language, English or Chinese.
class DefaultCupertinoLocalizations {
public:
    explicit DefaultCupertinoLocalizations(QString languageCode);

    const QString &languageCode() const { return _languageCode; }

    // The text of a key ("alert", "copy", "paste", "cut", "selectAll", "today"). A language
    // outside the table reads English; a key outside it reads empty.
    QString get(const QString &key) const;

    QString copyButtonLabel() const { return get(QStringLiteral("copy")); }
    QString cutButtonLabel() const { return get(QStringLiteral("cut")); }
    QString pasteButtonLabel() const { return get(QStringLiteral("paste")); }
    QString selectAllButtonLabel() const { return get(QStringLiteral("selectAll")); }

    bool operator==(const DefaultCupertinoLocalizations &other) const
    {
        return _languageCode == other._languageCode;
    }

private:
    QString _languageCode;
};
