// Every built-in action in one include.
//
//   #include <engine/actions/Actions.h>
//   node->runAction(engine::Sequence::create({engine::FadeIn::create(1), engine::CallFunc::create(f)}));
#pragma once

#include <engine/scene/Action.h>
#include <engine/actions/ActionEase.h>
#include <engine/actions/ActionInstant.h>
#include <engine/actions/ActionInterval.h>
#include <engine/scene/ActionManager.h>
#include <engine/actions/Animate.h>
#include <engine/actions/Animation.h>
#include <engine/actions/Repeat.h>
#include <engine/actions/Sequence.h>
#include <engine/actions/Spawn.h>
