#pragma once

// What the reader data offers the others: whether a book is open and whether one is loading.
class ReaderDataInterface {
public:
    virtual ~ReaderDataInterface() = default;
    // True while the reader holds both a current book description and its text tree.
    virtual bool isReading() const = 0;
    // True while a book is being converted or loaded.
    virtual bool isLoading() const = 0;
};
