#pragma once

#include <QJsonValue>
#include <QString>

// Typed reads from decoded JSON. The map argument may be any value (a map is
// expected); a key that the map lacks and that contains "." is read as a path ("a.b" reads the
// entry "b" of the map under "a"), after the whole key was tried. Never fails: what cannot be
// read as the wanted kind gives the default value. Decoded JSON keeps an integral number that
// fits in 64 bits as an integer (see `NumberText::isInteger`).
class MapUtil {
public:
    enum class Kind {
        Map, // an object
        List, // an array
        Boolean, // a boolean unchanged; null gives false; anything else gives true
        Integer, // an integer unchanged; true/false give 1/0; a real truncated toward zero;
                 // a text of an optional sign and decimal digits
        Real, // a real unchanged; true/false give 1.0/0.0; an integer as the nearest real;
              // a text of real-number syntax
        Number, // an integer or real unchanged; true/false give 1/0; a text of integer syntax
                // gives an integer (a real when out of range), of real syntax a real
        Text, // a text unchanged; true/false give "true"/"false"; an integer its decimal text;
              // a real its shortest decimal text, whole values with ".0"
    };

    // A real that is NaN, infinite or out of the range of qint64 read as an integer, and a text
    // that does not parse as the wanted number, give the default value.
    static QJsonValue get(const QJsonValue &map, const QString &key, Kind kind,
                          const QJsonValue &defaultValue);
    // `get` with the default of the kind: {} for Map, [] for List, false for Boolean, 0 for
    // Integer and Number, 0.0 for Real, "" for Text.
    static QJsonValue getNonnull(const QJsonValue &map, const QString &key, Kind kind);
};
