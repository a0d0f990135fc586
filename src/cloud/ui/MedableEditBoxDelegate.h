// MedableEditBoxDelegate: told of the editing of a MedableEditBox; every operation may be left out.
#pragma once

#include <string>

namespace Medable {

class MedableEditBox;

class MedableEditBoxDelegate {
public:
    virtual ~MedableEditBoxDelegate() = default;
    virtual void editBoxEditingDidBegin(MedableEditBox* box) {}
    virtual void editBoxTextChanged(MedableEditBox* box, const std::string& text) {}
    virtual void editBoxReturn(MedableEditBox* box) {}
    virtual void editBoxEditingDidEnd(MedableEditBox* box) {}
};

}  // namespace Medable
