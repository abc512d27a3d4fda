#!/usr/bin/python3
"""The one table of the CL, MT, EC and NuvA-EC drives: writes their device models
(data/Device/NuvCL.dev, NuvMT.dev, NuvEC.dev, NuvAEC.dev), the simulator's settings rows of the four
series (ClsDriveSeriesRows.inc) and the README's register table of the four series, between its two
marker lines. Run it from the repository's root after a change of the table:

    tools/sim/drive/make_series.py
"""
import os
import re
import shutil
import subprocess

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..', '..'))

RESOLUTIONS = ['500', '1000', '1600', '2000', '2500', '3200', '4000', '5000', '6400', '8000', '10000',
               '12800', '16000', '20000', '25000', '25600', '40000', '50000', '51200', '60000']
HOME_METHODS = ['Home Search', 'Limit Home Search', 'Zero Point Home Search', 'Torque Home Search']
OFF_ON = ['Off', 'On']
LOGIC = ['Normally Open', 'Normally Closed']
INPUT_FUNCTIONS = ['User Input0', 'User Input1', 'User Input2', 'User Input3', 'User Input4', 'User Input5',
                   'User Input6', 'User Input7', 'Reset', 'Start', 'Start Index', 'Stop', 'EMG', '+Run', '-Run',
                   '+JOG', '-JOG', 'Pause', 'Servo On/Off', 'Home', 'Alarm Reset', 'SD', 'Clear Position',
                   'Step 0', 'Step 1', 'Step 2', 'Step 3', 'Step 4', 'Step 5']
OUTPUT_FUNCTIONS = ['User Output0', 'User Output1', 'User Output2', 'User Output3', 'User Output4',
                    'User Output5', 'User Output6', 'In-Position', 'Alarm', 'Warning']
RATIO_PRESETS = ['%d:%d' % (n % 5 + 1, n // 5 + 1) for n in range(15)]


def P(name, size=1, kind='u', lo=0, hi=65535, default=0, unit='', choices=None, writable=True):
    """A settings row: size 1 or 2 registers, kind u (unsigned), s (signed) or c (choice)."""
    if choices is not None:
        kind = 'c'
    if kind == 's' and size == 2 and lo == 0 and hi == 65535:
        lo, hi = -2147483648, 2147483647
    if kind == 'u' and size == 2 and hi == 65535:
        hi = 1000000
    return dict(name=name, size=size, kind=kind, lo=lo, hi=hi, default=default, unit=unit, choices=choices,
                writable=writable)


def C(name):
    return dict(category=name)


def pps(name, default):
    return P(name, 2, lo=1, hi=1000000, default=default, unit='pps')


def ms(name, default, hi=65535):
    return P(name, 1, lo=0, hi=hi, default=default, unit='ms')


def presets(kind, count):
    out = []
    for n in range(1, count + 1):
        if kind == 'start':
            out.append(pps('Start Speed %d' % n, 100 * n))
        elif kind == 'max':
            out.append(pps('Max Speed %d' % n, [1000, 5000, 10000, 20000, 50000][n - 1]))
        else:
            out.append(ms('%s Time %d' % (kind, n), [50, 100, 200, 300, 500][n - 1], 60000))
    return out


# Names for the rows between those the drive classes address by position.
FILL = [('S-Curve Time', ms, 0), ('Jog Start Speed', pps, 100), ('Jog Speed', pps, 1000),
        ('Jog Accel Time', ms, 100), ('Backlash', None, 0), ('In-Position Range', None, 0),
        ('Move Settle Time', ms, 0), ('Input Filter Time', ms, 1), ('Compare Pulse Width', ms, 10),
        ('Brake Delay Time', ms, 100), ('Run Current', None, 70), ('Stop Current', None, 50),
        ('Current Down Time', ms, 500), ('Gear Numerator', None, 1), ('Gear Denominator', None, 1),
        ('Home Speed', pps, 5000), ('Home Start Speed', pps, 100), ('Home Accel Time', ms, 100),
        ('Response Delay', ms, 0), ('Communication Timeout', ms, 0), ('Auto Start Index', None, 0),
        ('Speed Override', None, 100), ('Accel Override', None, 100), ('Decel Override', None, 100),
        ('Torque Limit', None, 100), ('Encoder Filter', None, 0)]


def filler(rows, upto, taken):
    """Rows until the list reaches row upto (exclusive), from the fill names not taken yet."""
    while 8 + len(rows) < upto:
        free = [f for f in FILL if f[0] not in taken]
        if free:
            name, make, default = free[0]
            taken.add(name)
            rows.append(make(name, default) if make else P(name, default=default))
        else:
            n = sum(1 for r in rows if r.get('name', '').startswith('User Parameter')) + 1
            rows.append(P('User Parameter %d' % n))
    return rows


def at(rows, row, entry, taken):
    filler(rows, row, taken)
    assert 8 + len(rows) == row, (row, 8 + len(rows))
    if 'name' in entry:
        taken.add(entry['name'])
    rows.append(entry)


def cl_rows():
    rows, t = [], set()
    at(rows, 8, C('Speed'), t)
    for r, e in zip(range(9, 13), [pps('Start Speed', 100), pps('Max Speed', 10000), ms('Accel Time', 100),
                                   ms('Decel Time', 100)]):
        at(rows, r, e, t)
    at(rows, 14, C('Motion'), t)
    at(rows, 30, C('Home'), t)
    at(rows, 37, P('Home Search Method', choices=HOME_METHODS), t)
    at(rows, 40, C('I/O'), t)
    for n in range(8):
        at(rows, 47 + n, P('Input%d Function' % n, choices=INPUT_FUNCTIONS, default=n), t)
    for n in range(7):
        at(rows, 55 + n, P('Output%d Function' % n, choices=OUTPUT_FUNCTIONS, default=n), t)
    at(rows, 64, P('Motor Resolution', choices=RESOLUTIONS, default=10), t)
    at(rows, 68, P('Gear Ratio Preset', choices=RATIO_PRESETS), t)
    at(rows, 69, P('Gear Numerator x1000', default=1000), t)
    at(rows, 70, P('Gear Denominator x1000', default=1000), t)
    for r, e in zip(range(71, 75), [pps('Preset Start Speed', 500), pps('Preset Max Speed', 20000),
                                    ms('Preset Accel Time', 200), ms('Preset Decel Time', 200)]):
        at(rows, r, e, t)
    at(rows, 75, P('Motor Type', choices=['Stepper 2-Phase', 'Stepper 5-Phase', 'Servo']), t)
    at(rows, 76, P('Encoder Type', choices=['Incremental', 'Absolute']), t)
    at(rows, 77, P('Pulse Mode', choices=['1-Pulse', '2-Pulse']), t)
    at(rows, 78, P('Motor Type Code', default=3100, writable=False), t)
    return rows


def mt_rows():
    rows, t = [], set()
    at(rows, 8, P('Drive Mode', choices=['Position', 'Speed'], default=0), t)
    at(rows, 9, P('Position Mode', choices=['Relative', 'Absolute']), t)
    for r, e in zip(range(10, 14), [pps('Start Speed', 100), pps('Max Speed', 10000), ms('Accel Time', 100),
                                    ms('Decel Time', 100)]):
        at(rows, r, e, t)
    at(rows, 14, C('Motion'), t)
    at(rows, 40, C('Settings'), t)
    at(rows, 80, C('Home'), t)
    at(rows, 108, P('Home Search Method', choices=HOME_METHODS), t)
    for r, e in zip(range(111, 136), presets('start', 5) + presets('max', 5) + presets('Delay', 5) +
                    presets('Accel', 5) + presets('Decel', 5)):
        at(rows, r, e, t)
    at(rows, 136, P('Speed Override', default=100, hi=200, unit='%'), t)
    at(rows, 137, P('Accel Override', default=100, hi=200, unit='%'), t)
    at(rows, 138, P('Decel Override', default=100, hi=200, unit='%'), t)
    at(rows, 139, P('Software Limit', choices=OFF_ON), t)
    at(rows, 140, P('Software Limit +', 2, 's', default=100000000, unit='pulse'), t)
    at(rows, 141, P('Software Limit -', 2, 's', default=-100000000, unit='pulse'), t)
    at(rows, 142, P('Limit Input Logic', choices=LOGIC), t)
    at(rows, 143, P('ORG Input Logic', choices=LOGIC), t)
    at(rows, 152, P('Motor Resolution', choices=RESOLUTIONS, default=10), t)
    at(rows, 154, P('Gear Ratio Preset', choices=RATIO_PRESETS), t)
    at(rows, 156, P('Gear Numerator x1000', default=1000), t)
    at(rows, 157, P('Gear Denominator x1000', default=1000), t)
    at(rows, 167, P('Network Address Mode', choices=['Fixed', 'DHCP']), t)
    at(rows, 168, P('Program Memory Clear', choices=['Keep', 'Clear']), t)
    at(rows, 169, P('Motor Type Code', default=3100, writable=False), t)
    return rows


def ec_rows(resolution_row):
    rows, t = [], set()
    at(rows, 8, C('Speed'), t)
    for r, e in zip(range(9, 13), [P('Start Speed', 1, lo=1, default=100, unit='pps'),
                                   pps('Max Speed', 10000), P('Accel Time', 2, hi=1000000, default=100, unit='ms'),
                                   P('Decel Time', 2, hi=1000000, default=100, unit='ms')]):
        at(rows, r, e, t)
    at(rows, 13, C('Settings'), t)
    at(rows, 60, P('Home Search Method', choices=HOME_METHODS), t)
    at(rows, 61, P('Gear Ratio Preset', choices=RATIO_PRESETS), t)
    at(rows, resolution_row, P('Motor Resolution', choices=RESOLUTIONS, default=10), t)
    at(rows, resolution_row + 1, P('Motor Type Code', default=3100, writable=False), t)
    return rows


# ---- I/O items: (name, table, address, size, signed) in item order; table coil, input ----

def head(mt=False):
    items = [('Operation State', 'input', 0, 1, False), ('Logic Position', 'input', 1, 2, True),
             ('Real Position', 'input', 3, 2, True), ('Logic Speed', 'input', 5, 2, True),
             ('Real Speed', 'input', 7, 2, True), ('Rotation Speed', 'input', 9, 2, True)]
    if mt:
        items += [('Real Rotation Speed', 'input', 64, 2, True), ('Step Number', 'input', 11, 1, False)]
    else:
        items += [('Step Number', 'input', 11, 1, False)]
    return items


ALARMS = ['Over Current', 'Over Voltage', 'Over Load', 'Over Heat', 'Low Voltage', 'Encoder Error',
          'Motor Disconnected', 'Position Error', 'Over Speed', '+Limit Alarm', '-Limit Alarm', 'EMG Stop Alarm',
          'Home Error', 'Program Error', 'ROM Error', 'Command Error', 'System Error', 'Torque Error']
WARNINGS = ['Over Heat Warning', 'Voltage Warning', 'Position Warning', 'Speed Warning', 'Over Load Warning',
            'Torque Warning']
INPUTS = {'Start': 36, 'Step0': 37, 'Step1': 38, 'Step2': 39, 'Step3': 40, 'Step4': 41, 'Step5': 42, 'MD0': 43,
          'MD1': 44, 'Pause': 45, 'Stop': 46, 'EMG': 47, 'Home': 48, 'Alarm Reset': 49, 'Servo On/Off': 50,
          'ORG': 51, '+Limit': 52, '-Limit': 53, 'SD': 63}
RESERVED = 81  # an input register that reads 0
COMMANDS = ['Reset', 'EMG Stop', 'Alarm Reset', 'Real Position Clear', 'Logic Position Clear', 'Run CW', 'Run CCW',
            'Absolute Move', 'Relative Move', 'Index Run', 'Program Run', 'Home Search', 'Stop', 'Slow Stop',
            'Program Pause', 'Program Stop', 'Third Mode Move', 'Servo On', 'Third Mode Move']


def alarm(i):
    return (ALARMS[i], 'input', 12 + i, 1, False)


def inp(name, reg):
    return (name, 'input', reg, 1, False)


def coil(name, address):
    return (name, 'coil', address, 1, False)


def commands(series, last):
    names = list(COMMANDS)
    if series in ('EC', 'NUVA_EC'):
        names[13] = 'Not Used 13'
        names[14] = 'Parameter Save'
        names[16] = 'Not Used 16'
        names[17] = 'Not Used 17'
    if series == 'MT':
        names[16] = 'Third Mode Move'
    return [('@' + names[c], 'coil', 10 + c, 1, False) for c in range(last + 1)]


def ec_inputs():
    return [inp('ORG', 51), inp('+Limit', 52), inp('-Limit', 53), inp('Alarm Reset', 49), inp('Hold Off', 50),
            inp('Stop', 46), inp('EMG', 47)] + [inp('Universal Input%d' % n, 53 + n) for n in range(1, 6)]


def nuva_ec_items():
    items = head()
    items += [alarm(i) for i in range(14)] + [alarm(16), alarm(17)]                 # 7-22
    items += [inp('Temperature', 67), inp('Load Factor', 68)]                        # 23-24
    items += ec_inputs()                                                             # 25-36
    items += [coil('In-Position', 41), coil('Alarm', 44), coil('Servo On', 40)]      # 37-39
    items += [('!Ex_Out%d' % n, 'coil', 44 + n, 1, False) for n in range(1, 5)]      # 40-43
    items += [('!Brake', 'coil', 49, 1, False)]                                      # 44
    items += commands('NUVA_EC', 18)                                                 # 45-63
    return items


def ec_items():
    items = head()
    items += [alarm(i) for i in range(14)] + [alarm(16), alarm(14), alarm(15)]      # 7-23
    items += ec_inputs()                                                             # 24-35
    items += [coil('In-Position', 41), coil('Alarm', 44)]                            # 36-37
    items += [('!Ex_Out%d' % n, 'coil', 44 + n, 1, False) for n in range(1, 5)]      # 38-41
    items += [('!Brake', 'coil', 49, 1, False)]                                      # 42
    items += commands('EC', 18)                                                      # 43-61
    return items


def cl_items():
    items = head()
    items += [alarm(i) for i in range(17)] + [alarm(17)]                             # 7-24
    items += [(WARNINGS[i], 'input', 30 + i, 1, False) for i in range(5)]            # 25-29
    items += [inp('Alarm %d' % n, 73 + n) for n in range(1, 6)]                      # 30-34
    items += [inp('ORG', 51), inp('+Limit', 52), inp('-Limit', 53)]                  # 35-37
    items += [inp('IN%d' % n, 54 + n) for n in range(8)]                             # 38-45
    items += [coil('Out%d' % n, 45 + n) for n in range(7)]                           # 46-52
    items += [('!Out%d Write' % n, 'coil', 45 + n, 1, False) for n in range(7)]      # 53-59
    items += commands('CL', 15)                                                      # 60-75
    return items


def mt_items():
    items = head(mt=True)
    items += [inp('Alarm Code', 66)]                                                 # 8
    items += [(WARNINGS[i], 'input', 30 + i, 1, False) for i in range(6)]            # 9-14
    items += [inp('Temperature Warning', RESERVED), inp('Fan Warning', RESERVED)]    # 15-16
    items += [inp('Pin ORG', 51), inp('Pin +Limit', 52), inp('Pin -Limit', 53)]      # 17-19
    items += [inp('Input%d' % n, 53 + n) for n in range(1, 10)]                      # 20-28
    outs = [coil('Output%d' % n, 44 + n) for n in range(1, 7)]
    outs += [inp('Brake Out', RESERVED), coil('In-Position', 41), coil('Alarm', 44), coil('Compare1', 42),
             coil('Compare2', 43), inp('FW_SW_Limit', RESERVED), inp('RV_SW_Limit', RESERVED),
             inp('ZSG', RESERVED), coil('Servo On', 40)]
    items += outs                                                                    # 29-43
    digital = [('ORG', 51), ('Limit+', 52), ('Limit-', 53)]
    digital += [('User Input%d' % n, 53 + n) for n in range(1, 10)]
    digital += [('Reset', RESERVED), ('Alarm Reset', 49), ('Servo Off', 50), ('Stop', 46), ('SD Stop', 63),
                ('EMG', 47), ('Pause', 45), ('Run Positive', 37), ('Run Negative', 38), ('JOG Positive', 37),
                ('JOG Negative', 38), ('Home Search Start', 48), ('Program Start', 36), ('Index Start', RESERVED)]
    digital += [('Step Index%d' % n, 37 + n) for n in range(6)]
    digital += [('Slow Down', RESERVED), ('Motor Free', RESERVED), ('Brake off', RESERVED),
                ('Start Speed0', RESERVED), ('Start Speed1', RESERVED), ('Max Speed0', RESERVED),
                ('Max Speed1', RESERVED), ('Position Clear', RESERVED)]
    items += [inp('Digital ' + n, r) for n, r in digital]                            # 44-83
    items += [inp('Remote Output%d' % n, RESERVED) for n in range(1, 9)]             # 84-91
    items += [inp('Temperature', 67), inp('Load Factor', 68)]                        # 92-93
    status = [('Brake', RESERVED), ('In-Position', None), ('Alarm', None), ('Compare1', None),
              ('Compare2', None), ('FW_SW_Limit', RESERVED), ('RV_SW_Limit', RESERVED), ('ZSG', RESERVED),
              ('Servo On', None), ('Warning', RESERVED), ('MotionRun', 82), ('MotionDir', 83),
              ('MotionAcc', RESERVED), ('MotionDec', RESERVED), ('MotionConst', RESERVED), ('Limit_P', 52),
              ('Limit_N', 53), ('ORG', 51), ('Slow Down', RESERVED), ('Pause', RESERVED), ('Home Complete', 84),
              ('DHCP_Leased', RESERVED)]
    coils = {'In-Position': 41, 'Alarm': 44, 'Compare1': 42, 'Compare2': 43, 'Servo On': 40}
    for n, r in status:                                                              # 94-115
        items.append(coil('Status ' + n, coils[n]) if r is None else inp('Status ' + n, r))
    items += [inp('Spare %d' % n, RESERVED) for n in range(116, 121)]                # 116-120
    items += [('Lowest Target', 'input', 69, 2, True), ('Highest Target', 'input', 71, 2, True)]  # 121-122
    items += [alarm(i) for i in range(18)]                                           # 123-140
    items += [inp('Spare %d' % n, RESERVED) for n in range(141, 160)]                # 141-159
    items += commands('MT', 17)                                                      # 160-177
    return items


SERIES = [
    dict(key='CL', file='NuvCL.dev', descript='Nuv-CL', product='Nuv-CL Series', model='Nuv-CL-A',
         rows=cl_rows(), items=cl_items(), program=True, stops=[1, 12, 13, 14, 15], command_base=60),
    dict(key='MT', file='NuvMT.dev', descript='Nuv-MT', product='Nuv-MT Series', model='Nuv-MT-A',
         rows=mt_rows(), items=mt_items(), program=True, stops=[1, 12, 13, 14, 15], command_base=160),
    dict(key='EC', file='NuvEC.dev', descript='Nuv-EC', product='Nuv-EC Series', model='Nuv-EC-A',
         rows=ec_rows(115), items=ec_items(), program=False, stops=[1, 12], command_base=43),
    dict(key='NUVA_EC', file='NuvAEC.dev', descript='NuvA-EC', product='NuvA-EC Series', model='NuvA-EC-A',
         rows=ec_rows(116), items=nuva_ec_items(), program=False, stops=[1, 12], command_base=45),
]

# Holding registers written directly: speeds, target, index (CL, MT 2-10, EC 2-10 with the target at 9);
# program memory of the CL and MT.
MT_BLOCKS = [(1, 12), (5000, 46), (5050, 15), (5102, 68), (5200, 20)]

TYPE = {('u', 1): 4, ('s', 1): 3, ('u', 2): 6, ('s', 2): 5, ('c', 1): 0}


def esc(text):
    return text.replace('&', '&amp;').replace('<', '&lt;').replace('>', '&gt;')


def row_xml(r, row):
    if 'category' in r:
        return '      <Item><PropType>0</PropType><Name>%s</Name></Item>' % esc(r['category'])
    s = '      <Item><PropType>2</PropType><Name>%s</Name><Address>%d</Address><R>3</R>' % (esc(r['name']),
                                                                                           3000 + 2 * row)
    if r['writable']:
        s += '<W>2</W>'
    s += '<Size>%d</Size><ParamType>%d</ParamType>' % (r['size'], TYPE[(r['kind'], r['size'])])
    if r['choices']:
        s += '<Default>%d</Default>\n        <List>' % r['default']
        s += ''.join('<Entry><Name>%s</Name><Data>%d</Data></Entry>' % (esc(c), i)
                     for i, c in enumerate(r['choices']))
        return s + '</List>\n      </Item>'
    s += '<Min>%d</Min><Max>%d</Max><Default>%d</Default>' % (r['lo'], r['hi'], r['default'])
    if r['unit']:
        s += '<Unit>%s</Unit>' % esc(r['unit'])
    return s + '</Item>'


def item_xml(it, stops):
    name, table, address, size, signed = it
    command = name.startswith('@')
    writable = command or name.startswith('!')
    name = name.lstrip('@!')
    if table == 'coil':
        s = '<Address>%d</Address><R>1</R>%s<Size>1</Size><ParamType>4</ParamType><Min>0</Min><Max>1</Max>' % (
            address, '<W>1</W>' if writable else '')
        if command and address - 10 in stops:
            s += '<Stop>1</Stop>'
    else:
        # Two read groups: the drive reads at most 80 registers at once.
        s = '<Address>%d</Address><R>4</R><Size>%d</Size><ParamType>%d</ParamType><UserGroup>%d</UserGroup>' % (
            address, size, 5 if size == 2 else (3 if signed else 4), 1 if address < 64 else 2)
    return '      <Item><PropType>2</PropType><Name>%s</Name>%s</Item>' % (esc(name), s)


def write_model(s):
    rows = s['rows']
    lines = ['<?xml version="1.0" encoding="utf-8"?>', '<ParamSet>', '  <Params Check="%s">' % s['descript'],
             '    <File><Descript>%s</Descript><CreateDate>2026-12-18</CreateDate><ModifyDate>2026-12-18'
             '</ModifyDate><Revision>1</Revision></File>' % s['descript'],
             '    <Device>', '      <Vendor>Quorvista</Vendor>',
             '      <ProductName>%s</ProductName>' % s['product'],
             '      <MajorRev>1</MajorRev>', '      <MinorRev>0</MinorRev>', '      <MaxAddress>31</MaxAddress>',
             '      <StartAddress>0</StartAddress>', '      <FrameInterval>10</FrameInterval>',
             # Where the host's tree may place the drive: below a serial or a TCP/IP port's Modbus master.
             '      <Supported><Codes>0;2;8</Codes><Codes>1;2;8</Codes></Supported>',
             '      <ModbusTCP PRIORITY="2"/>',
             '      <ModelList><Name>%s</Name></ModelList>' % s['descript']]
    direct = '<Range Start="2" End="10"/>'
    if s['program']:
        direct += '<Range Start="50" End="2609"/>'
    lines.append('      <DirectWrite>%s</DirectWrite>' % direct)
    last = max(it[2] for it in s['items'] if it[0].startswith('@'))
    lines.append('      <Broadcast Address="129"><Range Start="10" End="%d"/></Broadcast>' % last)
    lines += ['    </Device>', '    <ParamChk>',
              '      <Check><PropType>2</PropType><Name>Firmware Version</Name><Address>103</Address><R>4</R>'
              '<Size>1</Size><ParamType>4</ParamType><Default>-1</Default></Check>',
              '      <Check><PropType>2</PropType><Name>Model Text</Name><Address>104</Address><R>4</R>'
              '<Size>10</Size><ParamType>8</ParamType><Default>%s</Default><ValueAct>1</ValueAct></Check>'
              % s['descript'],
              '    </ParamChk>', '    <Param>']
    for i, r in enumerate(rows):
        lines.append(row_xml(r, 8 + i))
    lines.append('      <Item><PropType>0</PropType><Name>I/O</Name></Item>')
    first_io = len(rows) + 1  # indexes into the Param list, from 0
    for it in s['items']:
        lines.append(item_xml(it, s['stops']))
    lines.append('    </Param>')
    lines.append('    <IOList>%s</IOList>' % ''.join('<Index>%d</Index>' % (first_io + k)
                                                     for k in range(len(s['items']))))
    lines += ['  </Params>', '</ParamSet>', '']
    with open(os.path.join(ROOT, 'data', 'Device', s['file']), 'w') as f:
        f.write('\n'.join(lines))


def write_rows():
    out = ['// Generated by make_series.py from the table of the CL, MT, EC and NuvA-EC drives: their settings',
           '// rows (holding register 3000 + 2 x row), as their device models describe them.']
    for s in SERIES:
        out.append('const TDriveParamRow %sParamRows[] = {' % s['key'].title().replace('_', ''))
        for i, r in enumerate(s['rows']):
            if 'category' in r:
                continue
            out.append('    {%d, %d, %s, %d, %s}, // %s' % (8 + i, r['size'], 'true' if r['kind'] == 's' else 'false',
                                                        r['default'], 'true' if r['writable'] else 'false',
                                                        r['name']))
        out.append('};')
    text = '\n'.join(out) + '\n'
    if shutil.which('clang-format'):
        text = subprocess.run(['clang-format', '--assume-filename=' + os.path.join(ROOT, 'tools', 'sim', 'drive',
                                                                                 'ClsDriveSeriesRows.cpp')],
                              input=text, capture_output=True, text=True, check=True).stdout
    with open(os.path.join(ROOT, 'tools', 'sim', 'drive', 'ClsDriveSeriesRows.inc'), 'w') as f:
        f.write(text)


def readme_rows():
    keys = {'CL': 'CL', 'MT': 'MT', 'EC': 'EC', 'NUVA_EC': 'NUVA_EC'}
    out = []
    # Registers of the simulator's own for the four series.
    for k, last in (('CL', 15), ('MT', 17), ('EC', 18), ('NUVA_EC', 18)):
        out.append('| coil | 10-%d | %s | Commands 0-%d | command c at coil 10 + c (the items below) |'
                   % (10 + last, k, last))
    out.append('| coil | 40-54 | CL MT EC NUVA_EC | Outputs | Servo On, Inposition, Comp1, Comp2, Alarm, Out0-Out9 '
               'as for both |')
    out.append('| input | 0-63 | CL MT EC NUVA_EC | Live state | state, positions, speeds, rpm, step, alarms, '
               'warnings and inputs as for both |')
    out.append('| input | 102-113 | CL MT EC NUVA_EC | Identification | project, firmware version and model text '
               'as for both |')
    out.append('| holding | 2-3 | CL MT | Start Speed | unsigned 32 bits, pps; power-on 100 |')
    out.append('| holding | 4-5 | CL MT | Max Speed | unsigned 32 bits, pps; power-on 10000 |')
    out.append('| holding | 6 | CL MT | Accel Time | ms; power-on 100 |')
    out.append('| holding | 7 | CL MT | Decel Time | ms; power-on 100 |')
    out.append('| holding | 8-9 | CL MT | Target | signed 32 bits, pulses |')
    out.append('| holding | 10 | CL MT | Index Number | index or program number of commands 9 and 10 |')
    out.append('| holding | 2 | EC NUVA_EC | Start Speed | unsigned 16 bits, pps; power-on 100 |')
    out.append('| holding | 3-4 | EC NUVA_EC | Max Speed | unsigned 32 bits, pps; power-on 10000 |')
    out.append('| holding | 5-6 | EC NUVA_EC | Accel Time | unsigned 32 bits, ms; power-on 100 |')
    out.append('| holding | 7-8 | EC NUVA_EC | Decel Time | unsigned 32 bits, ms; power-on 100 |')
    out.append('| holding | 9-10 | EC NUVA_EC | Target | signed 32 bits, pulses |')
    out.append('| holding | 50-2609 | CL MT | Program Memory | CL step n in the 8 registers from 50 + 8n, MT in the '
               '10 from 50 + 10n; blocks of 40 registers from 50 + 40b; FFFF at power-on |')
    for first, count in MT_BLOCKS:
        if first == 1:
            out.append('| holding | 1 | MT | Parameter Block 1 | first word of the block at 1 (12 registers, with '
                       'the speeds, target and index at 2-10); power-on 1 |')
            out.append('| holding | 11-12 | MT | Parameter Block 1 | last words of the block at 1; power-on 11 and 12 |')
        else:
            out.append('| holding | %d-%d | MT | Parameter Block %d | %d registers, read back as written; %s |'
                       % (first, first + count - 1, first, count,
                          'power-on: word k holds k + 1, but 5203-5204 hold 70000 as a 32-bit value low word '
                          'first' if first == 5200 else 'power-on: word k holds k + 1'))
    out.append('| input | 64-65 | CL MT EC NUVA_EC | Real Rotation Speed | signed 32 bits, rpm |')
    out.append('| input | 66 | CL MT EC NUVA_EC | Alarm Code | number of the first active alarm (1 to 18), 0 none |')
    out.append('| input | 67 | CL MT EC NUVA_EC | Temperature | degrees Celsius; 35 |')
    out.append('| input | 68 | CL MT EC NUVA_EC | Load Factor | percent of the maximum speed the axis runs at |')
    out.append('| input | 69-70 | CL MT EC NUVA_EC | Lowest Target | signed 32 bits; -100000000 |')
    out.append('| input | 71-72 | CL MT EC NUVA_EC | Highest Target | signed 32 bits; 100000000 |')
    out.append('| input | 73-81 | CL MT EC NUVA_EC | reserved | reads 0 |')
    out.append('| input | 85-101 | CL MT EC NUVA_EC | reserved | reads 0 |')
    out.append('| input | 82 | CL MT EC NUVA_EC | Motion Run | 1 while the axis moves |')
    out.append('| input | 83 | CL MT EC NUVA_EC | Motion Direction | 1 while the axis moves CCW |')
    out.append('| input | 84 | CL MT EC NUVA_EC | Home Complete | 1 after a home search ended at 0, until a reset |')
    for s in SERIES:
        k = keys[s['key']]
        for i, r in enumerate(s['rows']):
            if 'category' in r:
                continue
            row = 8 + i
            a = 3000 + 2 * row
            what = 'row %d: %s' % (row, {'u': 'unsigned', 's': 'signed', 'c': 'choice'}[r['kind']])
            if r['choices']:
                what += ' ' + ', '.join('%d %s' % (n, c) for n, c in enumerate(r['choices'][:4]))
                what += ', ...' if len(r['choices']) > 4 else ''
            what += '; power-on %d' % r['default']
            if not r['writable']:
                what += '; read only'
            out.append('| holding | %d-%d | %s | %s | %s |' % (a, a + 1, k, r['name'], what))
    return out


def write_readme():
    path = os.path.join(ROOT, 'tools', 'sim', 'drive', 'README.md')
    with open(path) as f:
        text = f.read()
    begin, end = '<!-- series table: make_series.py -->', '<!-- end of the series table -->'
    table = '\n'.join([begin, '', '| table | address | series | name | meaning |', '|---|---|---|---|---|'] +
                      readme_rows() + ['', end])
    text = re.sub(re.escape(begin) + '.*?' + re.escape(end), lambda m: table, text, flags=re.S)
    with open(path, 'w') as f:
        f.write(text)


def item_table(s):
    """The README's list of the I/O items of one series, in item order."""
    out = ['| item | name | table | address |', '|---|---|---|---|']
    for k, (name, table, address, size, _) in enumerate(s['items']):
        out.append('| %d | %s | %s | %s |' % (k, name.lstrip('@!'), table,
                                              str(address) if size == 1 else '%d-%d' % (address, address + 1)))
    return out


def write_items():
    path = os.path.join(ROOT, 'tools', 'sim', 'drive', 'README.md')
    with open(path) as f:
        text = f.read()
    for s in SERIES:
        begin = '<!-- items of %s: make_series.py -->' % s['key']
        end = '<!-- end of the items of %s -->' % s['key']
        table = '\n'.join([begin, ''] + item_table(s) + ['', end])
        text = re.sub(re.escape(begin) + '.*?' + re.escape(end), lambda m: table, text, flags=re.S)
    with open(path, 'w') as f:
        f.write(text)


if __name__ == '__main__':
    for s in SERIES:
        write_model(s)
    write_rows()
    write_readme()
    write_items()
