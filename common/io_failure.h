#pragma once
// Moved beside the host interfaces; this name stays until every caller uses the new one.
#include "host/io_failure.h"
