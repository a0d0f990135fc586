// SavedKiv: the home of the sensor the app keeps, as the setting "kivid" holds it, beside the one the bridge
// has registered. The play scenes go by "kivid", the connection screens by the registered list;
// a successful connect of the registered sensor brings "kivid" in line, so the two never differ
// for long (an older install's carried-over id, or the seed "0").
//
//   KivConnectionManager manager(SavedKiv::storeKivID);
//   SavedKiv::followRegistered(kivID);   // the registered sensor has just connected
#pragma once

class SavedKiv {
public:
    // Writes the id as decimal text under "kivid"; true.
    static bool storeKivID(int kivID);
    // "kivid" back to "0", no saved sensor: the sensor was deleted.
    static void forget();
    // The id "kivid" holds; 0 when none was saved.
    static int storedKivID();
    // The id of the first registered sensor, or -1 when none is registered.
    static int registeredKivID();
    // When `kivID` is the first registered sensor and "kivid" says otherwise, "kivid" follows it.
    static void followRegistered(int kivID);
};
