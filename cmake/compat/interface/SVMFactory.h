// Installed for hosts written against the earlier header path.
#include "driver/SVMFactory.h"
