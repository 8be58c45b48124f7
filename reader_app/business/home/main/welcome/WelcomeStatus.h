#pragma once

#include <QString>

// What the welcome panel shows: the greeting with the open-file button, the loading notice, or
// nothing while the reader shows a book.
enum class WelcomeStatus { import, loading, hide };

// "WelcomeStatus." followed by the value's name, as the log writes it.
QString welcomeStatusText(WelcomeStatus status);
