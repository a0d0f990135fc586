/*
 * Turns key events from the director's dispatcher into calls on the input hook of the sensor
 * bridge. Both listener callbacks go through hold(), which asks for the hook again at each event,
 * so a change of text focus counts from the next key on.
 */
#include "shell/app/KivKeyboard.h"

#include "core/KivSdk.h"
#include "platform/kiv/KivInputHook.h"

#include <engine/app/Director.h>
#include <engine/events/EventDispatcher.h>
#include <engine/events/EventListenerKeyboard.h>

engine::EventListenerKeyboard* KivKeyboard::ms_listener = nullptr;

namespace {

// Ahead of every scene's own keys; they still hear the key after us.
constexpr int PRIORITY = -100;

Corvane::KivInputHook* hook()
{
    auto* dispatcher = engine::Director::getInstance()->getEventDispatcher();
    if (dispatcher->getTextInputTarget() != nullptr) {
        return nullptr;
    }
    return Corvane::KivInputHook::of(Corvane::KivSdk::kivGetBridge());
}

void hold(engine::KeyCode key, bool held)
{
    Corvane::KivInputHook* input = hook();
    if (input == nullptr) {
        return;
    }
    const int code = static_cast<int>(key);
    // Relies on digit key codes being equal to their characters: '3' - '0' gives sensor 3.
    if (code >= '1' && code <= '9') {
        input->holdSensor(code - '0', held);
    } else if (key == engine::KeyCode::Space) {
        // Here `held` is passed on, while "b" below acts on the press alone, or the release would
        // switch Bluetooth back.
        input->holdSavedSensor(held);
    } else if (key == engine::keyForCharacter('b') && held) {
        input->setBluetoothOn(!input->isBluetoothOn());
    }
}

}  // namespace

void KivKeyboard::install()
{
    // A second install() replaces the first listener, so no key is handled twice.
    uninstall();
    ms_listener = engine::EventListenerKeyboard::create();
    // The static pointer outlives this call and keeps its own reference, given back in
    // uninstall().
    ms_listener->retain();
    ms_listener->onKeyPressed = [](engine::KeyCode key, engine::Event*) { hold(key, true); };
    ms_listener->onKeyReleased = [](engine::KeyCode key, engine::Event*) { hold(key, false); };
    engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(ms_listener, PRIORITY);
}

void KivKeyboard::uninstall()
{
    if (ms_listener == nullptr) {
        return;
    }
    engine::Director::getInstance()->getEventDispatcher()->removeEventListener(ms_listener);
    ms_listener->release();
    ms_listener = nullptr;
}
