#include "botwire/match/config.h"
