#pragma once

// Marks that the log channel has been started; it has nothing to do. The native side of
// "console_logs_plugin" exists, but the application never calls it.
class ConsoleLogsPlugin {
};
