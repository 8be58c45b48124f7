#pragma once

// The C interface between the host and the libraries it loads. Libraries keep every other
// symbol hidden and export only their entry.

extern "C" {
typedef struct QvPluginRegistrar *QvPluginRegistrarRef;
typedef struct QvHost *QvHostRef;

// A plug-in library's registration export: called once, on the UI thread, after loading.
typedef void (*QvPluginRegisterFunction)(QvPluginRegistrarRef registrar);

// The application module's entry: runs the application and answers its exit code.
typedef int (*QvAppMainFunction)(QvHostRef host, int argc, char **argv);
}

#define QV_EXPORT extern "C" __attribute__((visibility("default")))

// The name of the application module's entry.
#define QV_APP_MAIN_SYMBOL "ReaderAppMain"
