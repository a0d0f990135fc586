#include <engine/base/View.h>

namespace engine {

View::~View() = default;

}  // namespace engine
