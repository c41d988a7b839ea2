#include "EditorWindowFixture.h"
