#pragma once

// What the wizard hears from its sensor chooser.
class IKivChooserListener {
public:
    // "No" on the last connected sensor: none of them is the player's.
    virtual void kivChooser_onNoKivSelected() = 0;
    virtual void kivChooser_onKivSelected() = 0;

protected:
    virtual ~IKivChooserListener() = default;
};
