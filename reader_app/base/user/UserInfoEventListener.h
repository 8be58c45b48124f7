#pragma once

// Told by the account service when a user logged in, logged out, or the information was
// refreshed (also a login restored at start). Each callback does nothing unless overridden.
class UserInfoEventListener {
public:
    virtual ~UserInfoEventListener() = default;
    virtual void onUserDidLogin() {}
    virtual void onUserDidLogout() {}
    virtual void onUserInfoDidRefresh() {}
};
