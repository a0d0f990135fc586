/*
 * Joins the engine's writable path and the name unchanged, adding no separator.
 */
#include "storage/WritableFiles.h"

#include <engine/base/FileUtils.h>

std::string WritableFiles::getFullPathForFile(const std::string& name) {
    return engine::FileUtils::getInstance().getWritablePath() + name;
}
