#pragma once

class BasePageState;

// The main page's context, on which the dialogs, alerts and toasts of every module open. None
// until the main page has published it; readers must test for none and then show nothing.
class GlobalContext {
public:
    // None also once the page state that was published is gone.
    static BasePageState *get();
    static void publish(BasePageState *state);
};
