// The Marovin model: a single-phase asynchronous motor with its auxiliary winding,
// capacitor branch and disconnection system, fed by a 230 V / 50 Hz source, a Fourier
// measurement of the active power, and the R-134a refrigerant circuit whose compressor
// loads the motor.  All model data are static records attached to Marovin_record.
#pragma once

#include <cstdint>

#include "marovin/tdelay.h"
#include "rsim/sim_record.h"

// ---------------------------------------------------------------------------------------
// Parameter vector: 108 reals p0..p107, 3 unsigned 32-bit values u0..u2, 38 booleans
// b0..b37, in this order.  A parameter file replaces all of them before the start.
struct Marovin_Parameters {
  double p[108];
  uint32_t u[3];
  bool b[38];
};
extern Marovin_Parameters rtP;
// The values the model is built with (rtP starts as a copy of them).
extern const Marovin_Parameters Marovin_default_parameters;

// ---------------------------------------------------------------------------------------
// Block signals: 43 reals, then 7 booleans.
struct Marovin_BlockIO {
  double auxCurrent;               // 0  auxiliary-winding current, pu
  double mainCurrent;              // 1  main-winding current, A
  double auxLineCurrent;           // 2  auxiliary current entering the line, A
  double supplyVoltage;            // 3  supply voltage, V
  double evaporatingPressure;      // 4  Delay2 output, bar
  double speedPu;                  // 5  rotor speed, pu
  double speedRpm;                 // 6  rotor speed, rev/min
  double massFlowDelayed;          // 7  Delay output, kg/s
  double evapInletEnthalpy;        // 8  Delay1 output, kJ/kg
  double vSinIntegral;             // 9  x6
  double vCosIntegral;             // 10 x7
  double iSinIntegral;             // 11 x8
  double iCosIntegral;             // 12 x9
  double activePower;              // 13 kW
  double heatToPowerRatio;         // 14
  double iSinIntegrand;            // 15 derivative of x8
  double iCosIntegrand;            // 16 derivative of x9
  double vSinIntegrand;            // 17 derivative of x6
  double vCosIntegrand;            // 18 derivative of x7
  double evaporatingPressureNext;  // 19 Delay2 input, bar
  double dRotorFluxD;              // 20 derivative of x2
  double auxCurrentAbs;            // 21 |auxCurrent| with the held sign mode
  double dAuxFlux;                 // 22 derivative of x3
  double dMainFlux;                // 23 derivative of x1
  double dRotorFluxQ;              // 24 derivative of x0
  double dCapacitorVoltage;        // 25 derivative of x10
  double dSpeed;                   // 26 derivative of x4
  double dAngle;                   // 27 derivative of x5
  double saturationTemperature;    // 28 K
  double evapOutletVolume;         // 29 m3/kg
  double evaporatorHeat;           // 30 kW
  double evapOutletEnthalpy;       // 31 kJ/kg
  double suctionTemperature;       // 32 K
  double suctionVolume;            // 33 m3/kg
  double evapMaxEnthalpy;          // 34 kJ/kg
  double condensingPressure;       // 35 bar
  double condOutletEnthalpy;       // 36 kJ/kg (Delay1 input)
  double waterOutletTemperature;   // 37 degC
  double condenserHeat;            // 38 kW
  double compressorPower;          // 39 kW
  double compressorTorque;         // 40 N m
  double dischargeEnthalpy;        // 41 kJ/kg
  double massFlow;                 // 42 kg/s (Delay input)
  bool latchA_Q;                   // b0 the speed has reached the threshold
  bool latchA_notQ;                // b1
  bool latchB_Q;                   // b2 the disconnection has happened
  bool latchB_notQ;                // b3
  bool auxWindingOpen;             // b4
  bool capacitorPresent;           // b5
  bool secondBranchSelected;       // b6
};
extern Marovin_BlockIO Marovin_blockIO;

// ---------------------------------------------------------------------------------------
// Continuous states.
struct Marovin_ContStates {
  double x0;   // rotor q-axis flux linkage, pu
  double x1;   // main-winding flux linkage, pu
  double x2;   // rotor d-axis flux linkage, pu
  double x3;   // auxiliary-winding flux linkage, pu
  double x4;   // rotor speed, pu
  double x5;   // rotor angle, rad
  double x6;   // voltage fundamental, in-phase running integral
  double x7;   // voltage fundamental, quadrature running integral
  double x8;   // current fundamental, in-phase running integral
  double x9;   // current fundamental, quadrature running integral
  double x10;  // capacitor voltage, pu
};
extern Marovin_ContStates Marovin_contStates;

// Work data.
struct Marovin_DWork {
  double delay2State;  // evaporating pressure held for 0.1 s, bar
  double delayState;   // refrigerant mass flow held for 0.1 s, kg/s
  double delay1State;  // evaporator inlet enthalpy held for 0.1 s, kJ/kg
  double reservedReal[4];
  double* tdelayValues1;
  double* tdelayTimes1;
  double* tdelayValues2;
  double* tdelayTimes2;
  double* tdelayValues3;
  double* tdelayTimes3;
  double* tdelayValues4;
  double* tdelayTimes4;
  int32_t tsatEvent;
  int32_t volumeEvent;
  int32_t evaporatorEvent;
  int32_t suctionEvent;
  int32_t enthalpyEvent;
  int32_t condenserEvent;
  int32_t compressorEvent;
  tdelay_ring tdelayRing[4];
  int32_t absMode;
  int8_t sqrtVoltageFlag;
  int8_t sqrtCurrentFlag;
  uint8_t tsatFlag;
  uint8_t volumeFlag;
  uint8_t evaporatorFlag;
  uint8_t suctionFlag;
  uint8_t enthalpyFlag;
  uint8_t condenserFlag;
  uint8_t compressorFlag;
  bool latchB_memory;
  bool r1Result;
  bool latchA_memory;
  bool r2Result;
  bool reservedFlag[14];
};
extern Marovin_DWork Marovin_dwork;

// ---------------------------------------------------------------------------------------
extern SimRecord Marovin_record;
extern const uint32_t Marovin_checksum[4];

SimRecord* Marovin_register();
void Marovin_sizes();
void Marovin_sample_times();
void Marovin_set_checksum(SimRecord* S);
void Marovin_pre_logging_hook(SimRecord* S);

void Marovin_start();
void Marovin_initial_conditions();
void Marovin_outputs(int32_t tid);
void Marovin_update(int32_t tid);
void Marovin_derivatives();
void Marovin_zero_crossings();
void Marovin_terminate();

// The message a failing allocation of a transport delay leaves in the error status.
extern const char* const Marovin_tdelay_alloc_error;
