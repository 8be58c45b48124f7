#pragma once

// The shared widgets' helpers as QML sees them, module "Quorvel.Widgets": the singletons
// `MenuAlert` and `SliderGeometry`, the enumeration `SliderDirections` (`SliderDirections.vertical`) and the types
// `SimpleTextFieldState`, `CustomSliderController` and `PositionedListAdaptor`.
class WidgetQmlTypes {
public:
    // Runs once at application start; later calls do nothing.
    static void registerTypes();
};
