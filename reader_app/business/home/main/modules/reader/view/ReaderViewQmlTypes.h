#pragma once

// The reader view's C++ parts as QML sees them, module "Quorvel.ReaderView": the types
// `ReaderParagraphListModel` and `ReaderParagraphItem`.
class ReaderViewQmlTypes {
public:
    // Runs once at application start; later calls do nothing.
    static void registerTypes();
};
