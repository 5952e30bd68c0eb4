#pragma once

// Pins: mode, pull, speed and alternate function; pin interrupts through the extended interrupt controller (one
// line per pin number, so pins of the same number on different ports share it); levels read and written on the
// port with the pin's mask.

#include <stdbool.h>
#include <stdint.h>

#include <sim_gpio.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef SimGpioPort GPIO_TypeDef;
#define GPIOA (&sim_gpio_port_a)
#define GPIOB (&sim_gpio_port_b)
#define GPIOC (&sim_gpio_port_c)
#define GPIOD (&sim_gpio_port_d)
#define GPIOE (&sim_gpio_port_e)
#define GPIOF (&sim_gpio_port_f)
#define GPIOG (&sim_gpio_port_g)
#define GPIOH (&sim_gpio_port_h)
#define GPIOI (&sim_gpio_port_i)
#define GPIOJ (&sim_gpio_port_j)

/** One pin: its port and a 16-bit mask with exactly one bit set. */
typedef struct {
    GPIO_TypeDef* port;
    uint16_t pin;
} GpioPin;

typedef enum {
    GpioModeInput = 0,
    GpioModeOutputPushPull = 1,
    GpioModeOutputOpenDrain = 2,
    GpioModeAltFunctionPushPull = 3,
    GpioModeAltFunctionOpenDrain = 4,
    GpioModeAnalog = 5,
    GpioModeInterruptRise = 6,
    GpioModeInterruptFall = 7,
    GpioModeInterruptRiseFall = 8,
    GpioModeEventRise = 9,
    GpioModeEventFall = 10,
    GpioModeEventRiseFall = 11,
} GpioMode;

typedef enum {
    GpioPullNo = 0,
    GpioPullUp = 1,
    GpioPullDown = 2,
} GpioPull;

typedef enum {
    GpioSpeedLow = 0,
    GpioSpeedMedium = 1,
    GpioSpeedHigh = 2,
    GpioSpeedVeryHigh = 3,
} GpioSpeed;

/** The chip's alternate-function numbers under the peripherals this board routes through them. */
typedef enum {
    GpioAltFn0MCO = 0,
    GpioAltFn0SWJ = 0,
    GpioAltFn1TIM1 = 1,
    GpioAltFn1TIM2 = 1,
    GpioAltFn1LPTIM1 = 1,
    GpioAltFn2TIM3 = 2,
    GpioAltFn2TIM4 = 2,
    GpioAltFn3TIM8 = 3,
    GpioAltFn4I2C1 = 4,
    GpioAltFn4I2C2 = 4,
    GpioAltFn4I2C4 = 4,
    GpioAltFn5SPI1 = 5,
    GpioAltFn5SPI2 = 5,
    GpioAltFn6SPI3 = 6,
    GpioAltFn7USART1 = 7,
    GpioAltFn7USART2 = 7,
    GpioAltFn7USART3 = 7,
    GpioAltFn7USART6 = 7,
    GpioAltFn8UART4 = 8,
    GpioAltFn8UART5 = 8,
    GpioAltFn8LPUART1 = 8,
    GpioAltFn9CAN1 = 9,
    GpioAltFn10OTG_HS = 10,
    GpioAltFn11UCPD1 = 11,
    GpioAltFn12SDMMC1 = 12,
    GpioAltFn12COMP1 = 12,
    GpioAltFn13SAI1 = 13,
    GpioAltFn13SAI2 = 13,
    GpioAltFn14TIM15 = 14,
    GpioAltFn15EVENTOUT = 15,
    GpioAltFnUnused = 16,
} GpioAltFn;

typedef void (*GpioExtiCallback)(void* context);

typedef struct {
    GpioExtiCallback callback;
    void* context;
} GpioInterrupt;

/** Speed, pull, mode and (for the alternate-function modes) the function, in a critical section. Interrupt and
 * event modes make the pin an input, route its line to this port and set the triggers; the interrupt stays masked
 * until a callback is enabled. A pin that owns an enabled line and goes to any other mode masks it and clears its
 * pending edges and triggers. */
void teko_hal_gpio_init_ex(const GpioPin* gpio, GpioMode mode, GpioPull pull, GpioSpeed speed, GpioAltFn alt_fn);
/** Any mode but the alternate-function ones. */
void teko_hal_gpio_init(const GpioPin* gpio, GpioMode mode, GpioPull pull, GpioSpeed speed);
/** No pull, low speed. */
void teko_hal_gpio_init_simple(const GpioPin* gpio, GpioMode mode);

/** Registers the pin number's callback (its slot must be empty) and unmasks the line. Runs in interrupt context. */
void teko_hal_gpio_add_int_callback(const GpioPin* gpio, GpioExtiCallback callback, void* context);
void teko_hal_gpio_enable_int_callback(const GpioPin* gpio);
void teko_hal_gpio_disable_int_callback(const GpioPin* gpio);
/** Forgets the edges the line latched while it was masked, so that unmasking it reports only later ones. */
void teko_hal_gpio_clear_int_pending(const GpioPin* gpio);

uint8_t teko_hal_gpio_get_pin_num(const GpioPin* gpio);

/** Level through the port's bit set/reset register. */
static inline void teko_hal_gpio_write(const GpioPin* gpio, bool state) {
    sim_gpio_set_reset(gpio->port, state ? gpio->pin : 0, state ? 0 : gpio->pin);
}

/** Level from the port's input data register. */
static inline bool teko_hal_gpio_read(const GpioPin* gpio) {
    return (sim_gpio_read_input(gpio->port) & gpio->pin) != 0;
}

/* Vector handlers of the sixteen lines. */
void EXTI0_IRQHandler(void);
void EXTI1_IRQHandler(void);
void EXTI2_IRQHandler(void);
void EXTI3_IRQHandler(void);
void EXTI4_IRQHandler(void);
void EXTI5_IRQHandler(void);
void EXTI6_IRQHandler(void);
void EXTI7_IRQHandler(void);
void EXTI8_IRQHandler(void);
void EXTI9_IRQHandler(void);
void EXTI10_IRQHandler(void);
void EXTI11_IRQHandler(void);
void EXTI12_IRQHandler(void);
void EXTI13_IRQHandler(void);
void EXTI14_IRQHandler(void);
void EXTI15_IRQHandler(void);

#ifdef __cplusplus
}
#endif
