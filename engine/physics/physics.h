#pragma once
// Everything physics: rigid bodies, colliders, the world and its queries.

#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
