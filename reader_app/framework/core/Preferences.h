#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The key-value preference store: strings, string lists, 64-bit integers, doubles and booleans,
// kept in memory and written atomically to one JSON file. Writes are coalesced: a burst of
// changes costs one file write, made on the next turn of the event loop or by `flush`. A file
// that cannot be read is moved aside (and logged) and the store starts empty; nothing is lost
// silently. UI thread only.
class Preferences {
public:
    // The store of the running application, in the user's config folder.
    static Preferences &instance();
    // Points the application's store at another file (tests); flushes the previous one.
    static void useFile(const QString &path);

    explicit Preferences(QString filePath);
    ~Preferences();

    std::optional<QString> getString(const QString &key) const;
    std::optional<QStringList> getStringList(const QString &key) const;
    std::optional<qint64> getInt(const QString &key) const;
    std::optional<double> getDouble(const QString &key) const;
    std::optional<bool> getBool(const QString &key) const;
    bool contains(const QString &key) const;
    QStringList keys() const;

    // Each setter replaces the key's value whatever its earlier type.
    void setString(const QString &key, const QString &value);
    void setStringList(const QString &key, const QStringList &value);
    void setInt(const QString &key, qint64 value);
    void setDouble(const QString &key, double value);
    void setBool(const QString &key, bool value);
    void remove(const QString &key);

    // Writes pending changes now; answers whether the file is up to date.
    bool flush();
    const QString &filePath() const;

private:
    struct Data;
    std::unique_ptr<Data> _d;
};
