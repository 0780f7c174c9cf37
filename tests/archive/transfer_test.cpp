#include "archive/transfer.h"
