#pragma once

#include <QString>

// What the image view makes of its one source text.
class EasyImageSource {
public:
    enum class Kind {
        // Empty source: the plain grey box, never clipped.
        empty,
        // A remote image (http or https), fetched in its reduced form, without credentials.
        network,
        // An image delivered with the application under "assets/".
        asset,
        // Anything else (a local file, Base64 data): the plain grey box.
        other,
    };

    static EasyImageSource classify(const QString &source);

    Kind kind = Kind::empty;
    // The address to load: the network URL with its image-service query, or the asset path.
    QString url;
};
