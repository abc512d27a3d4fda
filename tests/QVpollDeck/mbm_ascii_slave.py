"""Modbus ASCII slave (address 1) on a serial device, for the tests; with a second argument "rtu"
the same slave in RTU framing, without the misbehaving addresses.

Coil i is on when i % 3 == 0, input i when i % 2 == 0, holding register i holds i and input
register i holds 1000 + i (i < 200). Reads of holding registers at these addresses misbehave,
as in the libmodbus slave program of the tests:
  0x0F01-0x0F04  exception 1-4
  0x0E00  no reply              0x0E01  the first 5 characters of the reply
  0x0E02  the reply with a wrong LRC
  0x0E03  a well-framed reply with one register less than asked
  0x0E05  a character that is no hex digit in the data
  0x0E06  a character that is no hex digit in the byte count
Writes "ready" on stdout once the device is open.
"""
import asyncio
import sys

from pymodbus.datastore import (
    ModbusSequentialDataBlock,
    ModbusServerContext,
    ModbusSlaveContext,
    ModbusSparseDataBlock,
)
from pymodbus.pdu import ExceptionResponse
from pymodbus.register_read_message import ReadHoldingRegistersResponse
from pymodbus.server import StartAsyncSerialServer
from pymodbus.transaction import ModbusAsciiFramer, ModbusRtuFramer

ITEMS = 200
FAULT = 0xE000      # holding register values that mark a misbehaving address
EXCEPTION = 0xE100


def holding_registers():
    values = {i: i for i in range(ITEMS)}
    for i in range(0x10):
        values[0x0E00 + i] = FAULT | i
        values[0x0F00 + i] = EXCEPTION | i
    return ModbusSparseDataBlock(values)


def ascii_frame(unit, pdu):
    message = bytes([unit]) + pdu
    lrc = (-sum(message)) & 0xFF
    return b":" + (message + bytes([lrc])).hex().upper().encode() + b"\r\n"


def manipulate(response):
    """Turns the replies of the marked addresses into the faults above."""
    if not isinstance(response, ReadHoldingRegistersResponse) or not response.registers:
        return response, False
    marker = response.registers[0]
    if marker & 0xFF00 == EXCEPTION:
        exception = ExceptionResponse(3, marker & 0xFF)
        exception.unit_id = response.unit_id
        exception.transaction_id = response.transaction_id
        return exception, False
    if marker & 0xFF00 != FAULT:
        return response, False
    fault = marker & 0xFF
    if fault == 3:
        response.registers = response.registers[:-1]
        return response, False
    frame = ascii_frame(response.unit_id, response.function_code.to_bytes(1, "big") + response.encode())
    if fault == 0:
        response.should_respond = False
        return response, False
    if fault == 1:
        return frame[:5], True
    if fault == 2:
        return frame[:-4] + (b"00" if frame[-4:-2] != b"00" else b"01") + b"\r\n", True
    if fault == 5:
        return frame[:7] + b"G" + frame[8:], True
    if fault == 6:
        return frame[:5] + b"Z" + frame[6:], True
    return response, False


async def main(device, rtu):
    store = ModbusSlaveContext(
        co=ModbusSequentialDataBlock(0, [i % 3 == 0 for i in range(ITEMS)]),
        di=ModbusSequentialDataBlock(0, [i % 2 == 0 for i in range(ITEMS)]),
        hr=holding_registers(),
        ir=ModbusSequentialDataBlock(0, [1000 + i for i in range(ITEMS)]),
        zero_mode=True,
    )
    context = ModbusServerContext(slaves={1: store}, single=False)
    server = await StartAsyncSerialServer(
        context=context,
        framer=ModbusRtuFramer if rtu else ModbusAsciiFramer,
        port=device,
        baudrate=115200,
        defer_start=True,
        response_manipulator=None if rtu else manipulate,
    )
    await server.start()
    if server.transport is None:
        sys.exit(1)
    print("ready 0", flush=True)
    await server.serve_forever()


asyncio.run(main(sys.argv[1], len(sys.argv) > 2 and sys.argv[2] == "rtu"))
