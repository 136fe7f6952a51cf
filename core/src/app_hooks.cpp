/*
 * Defines the one gAppHooks object, whose static storage lasts the whole run.
 */
#include "core/app_hooks.h"

AppHooks gAppHooks;
