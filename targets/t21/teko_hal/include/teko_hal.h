#pragma once

// The hardware layer's modules, for code that uses several of them.

#include "teko_hal_bus.h"
#include "teko_hal_clock.h"
#include "teko_hal_cortex.h"
#include "teko_hal_cpu.h"
#include "teko_hal_debug.h"
#include "teko_hal_dma.h"
#include "teko_hal_flash.h"
#include "teko_hal_interrupt.h"
#include "teko_hal_memory.h"
#include "teko_hal_mpu.h"
#include "teko_hal_nvm.h"
#include "teko_hal_os.h"
#include "teko_hal_power.h"
#include "teko_hal_random.h"
#include "teko_hal_resources.h"
