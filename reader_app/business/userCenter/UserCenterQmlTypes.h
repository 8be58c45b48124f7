#pragma once

// The QML module "Quorvel.UserCenter": the view models the account views make for themselves.
class UserCenterQmlTypes {
public:
    static void registerTypes();
};
