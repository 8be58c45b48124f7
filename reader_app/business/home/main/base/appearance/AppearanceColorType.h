#pragma once

// The colour that the colour dialog edits.
enum class AppearanceColorType { text, background };
