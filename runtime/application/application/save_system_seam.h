#pragma once

#include "application/application/save_system.h"
