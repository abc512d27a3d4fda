"""Modbus TCP server on 127.0.0.1 with two slaves, for the scan tests.

Slave 3 and slave 7 answer (or the two addresses given as arguments, the first with the
QVM-10 model, the second with OTHER-X); every other address gets no answer. Each slave holds its hardware
version in holding register 100, its software version in 101 and its model text from 102 on
(two characters per register, high byte first, padded with 0xFF). Writes "ready <port>" on
stdout once it serves.
"""
import asyncio
import socket
import sys

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.server import StartAsyncTcpServer

MODELS = [(2, 5, "QVM-10"), (1, 1, "OTHER-X")]
ADDRESSES = [int(a) for a in sys.argv[1:3]] if len(sys.argv) > 2 else [3, 7]
SLAVES = dict(zip(ADDRESSES, MODELS))


def registers(hw, sw, text):
    data = text.encode().ljust(8, b"\xff")
    words = [data[i] * 256 + data[i + 1] for i in range(0, 8, 2)]
    values = [0] * 100 + [hw, sw] + words + [0] * 20
    return ModbusSequentialDataBlock(0, values)


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


async def main():
    slaves = {
        unit: ModbusSlaveContext(hr=registers(*spec), ir=registers(*spec), zero_mode=True)
        for unit, spec in SLAVES.items()
    }
    context = ModbusServerContext(slaves=slaves, single=False)
    port = free_port()
    server = asyncio.ensure_future(StartAsyncTcpServer(context, address=("127.0.0.1", port)))
    for _ in range(200):
        try:
            _, writer = await asyncio.open_connection("127.0.0.1", port)
            writer.close()
            break
        except OSError:
            await asyncio.sleep(0.02)
    print("ready %d" % port, flush=True)
    await server


if __name__ == "__main__":
    asyncio.run(main())
