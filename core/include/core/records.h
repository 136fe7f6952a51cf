// Every shared record of the program, each a raw file image with its layout checked.
#pragma once

#include "core/baffle_record.h"
#include "core/curve_buffer.h"
#include "core/driver_record.h"
#include "core/network_records.h"
#include "core/playlist_record.h"
#include "core/preferences_record.h"
#include "core/project_record.h"
#include "core/record_types.h"
