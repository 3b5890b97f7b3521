/*
 * Defines the process's single logger pointer, null until a logger is installed.
 */
#include "Utils/Log.h"

QvUtils::ILog* g_pLog = nullptr;
