#pragma once

// The C++ side of the shared widgets and the image view, as the QML module "Quorvel.Widgets".
class SharedWidgetQmlTypes {
public:
    // Idempotent.
    static void registerTypes();
};
