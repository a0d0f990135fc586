/*
 * Cross-casts a bridge to its input hook; null stays null.
 */
#include "platform/kiv/KivInputHook.h"

#include "platform/kiv/KivBridge.h"

namespace Corvane {

KivInputHook* KivInputHook::of(KivBridge* bridge)
{
    return dynamic_cast<KivInputHook*>(bridge);
}

}  // namespace Corvane
