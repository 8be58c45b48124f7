#pragma once

// The file import as the welcome page starts it: opens the file dialog and imports what the
// user picks. The book import's view model implements it.
class WelcomeImportInterface {
public:
    // Where an import was started from; the welcome page is 0.
    static constexpr int kSourceWelcome = 0;

    virtual ~WelcomeImportInterface() = default;
    // Returns at once; the import goes on without the caller.
    virtual void importFileWithSelector(int source) = 0;
};
