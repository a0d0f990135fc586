// MedableError: the app's own code for how an account request ended, carried to the listeners.
#pragma once

namespace Medable {

enum MedableError {
    ErrInvalidCredentials = 0,
    ErrLoginRequired = 1,
    ErrNewLocation = 2,
    ErrUnverifiedLocation = 3,
    ErrInvalidArgument = 4,
    ErrAccountLocked = 5,
    ErrInvalidEmail = 6,
    ErrUnhandled = 7,
    ErrNotFound = 8,
    ErrValidation = 9,
    ErrExists = 10,
    ErrDuplicateKey = 11,
    ErrInvalidString = 12,
    ErrTimeout = 13,
    ErrNoConnection = 14,
    ErrExpired = 15,
    ErrAccessDenied = 16,
    ErrNone = 17,
    ErrInvalidPhoneNumber = 18,
    ErrClearCredentials = 19,
};

}  // namespace Medable
