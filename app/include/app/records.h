// Every shared record of the program, each a raw file image with its layout checked.
#pragma once

#include "app/baffle_record.h"
#include "app/curve_buffer.h"
#include "app/driver_record.h"
#include "app/network_records.h"
#include "app/playlist_record.h"
#include "app/preferences_record.h"
#include "app/project_record.h"
#include "app/record_types.h"
