#pragma once

// Broadcast after every change of a book's text filters.
class ITextFilterEvent {
public:
    virtual ~ITextFilterEvent() = default;
    virtual void textFilterUpdate() {}
};
