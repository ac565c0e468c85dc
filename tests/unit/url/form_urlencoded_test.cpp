#include <gtest/gtest.h>
#include "url/form_urlencoded.h"
