#include "objects/graphical_object.h"
