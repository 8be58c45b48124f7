#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

// Secrets by key: the desktop secret store where there is one, otherwise a JSON file readable
// only by the user. A value never goes to both: a write to the secret store removes the file's
// copy. UI thread only.
class SecureStore {
public:
    static QCoro::Task<std::optional<QString>> read(QString key);
    static QCoro::Task<void> write(QString key, QString value);
    static QCoro::Task<void> remove(QString key);

    // The file alone, without the secret store (tests, and machines without one); empty restores
    // the default: the secret store, then "secrets.json" in the user's config folder.
    static void useFileOnly(const QString &path);
    static QString filePath();
};
