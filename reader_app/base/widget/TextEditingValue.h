#pragma once

#include <QString>

// A field's text with its selection and the input method's composing range (-1: none).
struct TextEditingValue {
    QString text;
    int selectionBase = -1;
    int selectionExtent = -1;
    int composingBase = -1;
    int composingExtent = -1;

    bool operator==(const TextEditingValue &) const = default;
};
