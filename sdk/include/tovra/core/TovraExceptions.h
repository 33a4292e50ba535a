#pragma once

#include <tovra/core/TovraParseError.h>
#include <tovra/core/TovraRequestError.h>
