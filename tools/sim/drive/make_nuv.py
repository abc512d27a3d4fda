#!/usr/bin/python3
"""The one table of the settings rows of the base and A drives: writes the settings part of their
device models (data/Device/Nuv.dev, NuvA.dev: the rows from 8 up to the "Status" heading, and the
I/O list that follows the rows), the simulator's settings rows of the two (ClsDriveNuvRows.inc) and
the README's holding rows of the settings area, between its two marker lines. The status items,
alarms, inputs, outputs and commands after the "Status" heading stay as the model files hold them.
Run it from the repository's root after a change of the table:

    tools/sim/drive/make_nuv.py

Row n is the row of the unit's property list (holding register 3000 + 2 x n); the drive classes
also address the parameters by their entry, the position among the rows that are not headings
(Start Speed is entry 0). The positions they name are checked when the table is built.
"""
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_series import (C, HOME_METHODS, LOGIC, OFF_ON, P, RATIO_PRESETS, RESOLUTIONS, esc, ms, pps,  # noqa: E402
                         row_xml)

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..', '..'))

CW_CCW = ['CW', 'CCW']


def levels(a):
    """Rows 68-100 (A 69-101): five levels of each table and the three overrides."""
    out = [pps('Start Speed %d' % n, 100 * n) for n in range(1, 6)]
    out += [pps('Max Speed %d' % n, v) for n, v in zip(range(1, 6), [1000, 5000, 10000, 20000, 50000])]
    for name, values in (('Delay', [100, 200, 300, 500, 1000]), ('Accel', [50, 100, 200, 300, 500]),
                         ('Decel', [50, 100, 200, 300, 500])):
        out += [ms('%s Time %d' % (name, n), v, 60000) for n, v in zip(range(1, 6), values)]
    out += [P(n + ' Override', lo=1, hi=200, default=100, unit='%') for n in ('Speed', 'Accel', 'Decel')]
    out += [ms('On Time %d' % n, v, 60000) for n, v in zip(range(1, 6), [100, 200, 300, 500, 1000])]
    return out


def head_rows(a):
    """Rows 8 to 52: speeds, motion, limits, I/O and motor."""
    rows = [C('Speed'), pps('Start Speed', 100), pps('Max Speed', 10000), ms('Accel Time', 100),
            ms('Decel Time', 100),
            C('Motion'), ms('S-Curve Time', 0, 10000), pps('Jog Start Speed', 100), pps('Jog Speed', 1000),
            ms('Jog Accel Time', 100), P('Rotation Direction', choices=CW_CCW),
            P('Stop Mode', choices=['Decelerate', 'Immediate']),
            P('Position Mode', choices=['Relative', 'Absolute']),
            P('Backlash', hi=10000, unit='pulse'), P('In-Position Range', hi=1000, unit='pulse'),
            ms('Move Settle Time', 0, 10000),
            C('Limits'), P('Software Limit', choices=OFF_ON),
            P('Software Limit +', 2, 's', default=100000000, unit='pulse'),
            P('Software Limit -', 2, 's', default=-100000000, unit='pulse'),
            P('Limit Stop Mode', choices=['Immediate', 'Decelerate']), P('Limit Input Logic', choices=LOGIC),
            C('I/O'), P('ORG Input Logic', choices=LOGIC), P('EMG Input Logic', choices=LOGIC),
            P('Start Input Logic', choices=LOGIC), P('Input Filter Time', hi=100, default=1, unit='ms'),
            P('Input Mode', choices=['Step Select', 'Run/Jog']), P('Pause Input Logic', choices=LOGIC),
            P('Alarm Output Logic', choices=LOGIC), P('Inposition Output Logic', choices=LOGIC),
            P('Servo On Output Logic', choices=LOGIC), P('Compare Pulse Width', lo=1, hi=1000, default=10, unit='ms'),
            P('Brake Delay Time', hi=1000, default=100, unit='ms'),
            C('Motor'), P('Run Current', hi=100, default=70, unit='%'), P('Stop Current', hi=100, default=50, unit='%'),
            ms('Current Down Time', 500, 10000),
            P('Motor Type', choices=['Stepper 2-Phase', 'Stepper 5-Phase', 'Servo']),
            P('Encoder Gear Numerator', lo=1, default=1), P('Encoder Gear Denominator', lo=1, default=1),
            P('Electronic Damping', choices=OFF_ON, default=1), P('Brake Mode', choices=OFF_ON)]
    if a:
        rows += [P('Servo On at Power-up', choices=OFF_ON, default=1),
                 P('Servo State', choices=['Servo Off', 'Servo On'], default=1, writable=False)]
    else:
        # Entry 39: older firmware takes the gear ratio either directly (entry 98) or from the preset
        # (entries 101 to 103).
        rows += [P('Idle Current Reduction', choices=OFF_ON, default=1),
                 P('Gear Ratio Mode', choices=['Direct', 'Preset'])]
    return rows


def home_rows(a):
    """Rows 53 to 67 (A 68): the home search."""
    speed, start = pps('Home Speed', 5000), pps('Home Start Speed', 100)
    rows = [C('Home')]
    # Entries 41 to 43 (A) and 42 to 44 (base) come with the newer firmware.
    if a:
        rows += [speed, P('Home Sensor Logic', choices=LOGIC), P('Home Search Method', choices=HOME_METHODS),
                 P('Home Done Output', choices=OFF_ON), start]
    else:
        rows += [speed, start, P('Home Sensor Logic', choices=LOGIC), P('Home Search Method', choices=HOME_METHODS),
                 P('Home Done Output', choices=OFF_ON)]
    rows += [ms('Home Accel Time', 100), P('Home Offset', 2, 's', unit='pulse'),
             P('Home Direction', choices=CW_CCW, default=1), ms('Home Decel Time', 100),
             P('Home Escape Distance', 2, 's', lo=0, hi=1000000, default=1000, unit='pulse'),
             ms('Home Timeout', 0), P('Home Position Value', 2, 's', unit='pulse'),
             ms('Home Sensor Filter', 1, 100), pps('Home Escape Speed', 1000)]
    if a:
        # Entry 54: the A firmware from A7 on.
        rows.append(P('Home Torque Limit', hi=300, default=100, unit='%'))
    return rows


def settings_rows(a):
    """From row 101 (A 102) to the end of the settings area."""
    rows = [C('Settings'), P('Torque Limit', hi=300, default=100, unit='%'), P('Encoder Filter', hi=15)]
    rows += [P('Position Data %d' % n, 2, 's', unit='pulse') for n in range(1, 4)]
    if not a:
        rows += [P('Encoder Type', choices=['Incremental', 'Absolute']),
                 P('Encoder Direction', choices=['Normal', 'Reverse'])]
    rows += [P('Motor Resolution', choices=RESOLUTIONS, default=10), P('Pulse Mode', choices=['1-Pulse', '2-Pulse'])]
    if a:
        # Row 110: a motor of type code 3125 takes entry 98 beyond its range.
        rows += [P('Motor Type Code', default=3100), ms('Torque Rise Time', 100, 10000),
                 ms('Current Boost Time', 0, 1000),
                 P('Peak Current', hi=100, default=100, unit='%'), ms('Peak Current Time', 0, 1000),
                 # Entry 100 below 31 sets entries 101 and 102 to 1000 times its value.
                 P('Speed Limit Preset', hi=31, default=31),
                 pps('Speed Limit CW', 1000000), pps('Speed Limit CCW', 1000000)]
    else:
        rows += [ms('Current Boost Time', 0, 1000), P('Encoder Check', choices=OFF_ON),
                 P('Gear Ratio x1000', lo=1, default=1000),
                 P('Encoder Multiplier', choices=['x1', 'x2', 'x4'], default=2),
                 P('Position Error Limit', lo=1, default=4000, unit='pulse'),
                 # Entry 101 from 0 to 14 sets entries 102 and 103; 15 leaves them as written.
                 P('Gear Ratio Preset', choices=RATIO_PRESETS + ['User']),
                 P('Gear Numerator x1000', lo=1, default=1000), P('Gear Denominator x1000', lo=1, default=1000)]
    # Entries 104 to 106 (A 103 to 105): asked for before they are written.
    rows += [P('Encoder Resolution', lo=100, default=4000, unit='pulse'),
             P('Motor Pole Pairs', lo=1, hi=100, default=50),
             P('Position Loop Gain', lo=1, hi=1000, default=100)]
    rows += [C('Communication'), P('Response Delay', hi=100, unit='ms'), ms('Communication Timeout', 0, 60000),
             P('Broadcast Commands', choices=OFF_ON, default=1),
             C('Program'), P('Auto Start Program', choices=OFF_ON), P('Auto Start Index', hi=255),
             P('Program End Output', choices=OFF_ON)]
    return rows


def rows_of(a):
    return head_rows(a) + home_rows(a) + levels(a) + settings_rows(a)


def numbered(rows):
    """(row, entry or None, item) in order; the first row is 8."""
    out, entry = [], 0
    for i, r in enumerate(rows):
        if 'category' in r:
            out.append((8 + i, None, r))
        else:
            out.append((8 + i, entry, r))
            entry += 1
    return out


def check(a, table):
    by_row = {row: r for row, _, r in table}
    by_entry = {e: r for _, e, r in table if e is not None}
    row_of = {e: row for row, e, _ in table if e is not None}
    name = lambda r: r.get('name')  # noqa: E731
    for n, row in enumerate(range(9, 13)):
        assert row_of[n] == row, (a, n)
    home = 42 if a else 43
    assert row_of[home] == (56 if a else 57) and name(by_entry[home]) == 'Home Search Method'
    first = 69 if a else 68
    assert [name(by_row[first + k]) for k in (0, 5, 10, 15, 20, 28)] == [
        'Start Speed 1', 'Max Speed 1', 'Delay Time 1', 'Accel Time 1', 'Decel Time 1', 'On Time 1'], a
    assert name(by_row[first + 32]) == 'On Time 5'
    assert name(by_row[108 if a else 109]) == 'Motor Resolution'
    if a:
        assert name(by_row[52]) == 'Servo State' and name(by_row[110]) == 'Motor Type Code'
        assert name(by_entry[98]) == 'Peak Current' and name(by_entry[100]) == 'Speed Limit Preset'
        assert [name(by_entry[k]) for k in (101, 102)] == ['Speed Limit CW', 'Speed Limit CCW']
        assert [name(by_entry[k]) for k in (103, 104, 105)] == ['Encoder Resolution', 'Motor Pole Pairs',
                                                                 'Position Loop Gain']
    else:
        assert name(by_entry[39]) == 'Gear Ratio Mode' and name(by_entry[98]) == 'Gear Ratio x1000'
        assert [name(by_entry[k]) for k in (101, 102, 103)] == ['Gear Ratio Preset', 'Gear Numerator x1000',
                                                                 'Gear Denominator x1000']
        assert [name(by_entry[k]) for k in (104, 105, 106)] == ['Encoder Resolution', 'Motor Pole Pairs',
                                                                 'Position Loop Gain']


MODELS = [dict(a=False, file='Nuv.dev', key='Base'), dict(a=True, file='NuvA.dev', key='A')]


def write_model(m, table):
    path = os.path.join(ROOT, 'data', 'Device', m['file'])
    with open(path) as f:
        text = f.read()
    begin = text.index('    <Param>\n') + len('    <Param>\n')
    status = text.index('      <Item><PropType>0</PropType><Name>Status</Name></Item>')
    old_rows = text[begin:status].count('<Item>')
    lines = [row_xml(r, row) for row, _, r in table]
    shift = len(table) - old_rows
    text = text[:begin] + '\n'.join(lines) + '\n' + text[status:]
    text = re.sub(r'<Index>(\d+)</Index>', lambda x: '<Index>%d</Index>' % (int(x.group(1)) + shift), text)
    with open(path, 'w') as f:
        f.write(text)


def write_rows():
    out = ['// Generated by make_nuv.py from the table of the base and A drives: their settings rows',
           '// (holding register 3000 + 2 x row), as their device models describe them.']
    for m in MODELS:
        out.append('const TDriveParamRow %sParamRows[] = {' % m['key'])
        for row, _, r in m['table']:
            if 'category' in r:
                continue
            out.append('    {%d, %d, %s, %d, %s}, // %s' % (row, r['size'], 'true' if r['kind'] == 's' else 'false',
                                                        r['default'], 'true' if r['writable'] else 'false', r['name']))
        out.append('};')
    text = '\n'.join(out) + '\n'
    if shutil.which('clang-format'):
        text = subprocess.run(['clang-format', '--assume-filename=' + os.path.join(ROOT, 'tools', 'sim', 'drive',
                                                                                 'ClsDriveNuvRows.cpp')],
                              input=text, capture_output=True, text=True, check=True).stdout
    with open(os.path.join(ROOT, 'tools', 'sim', 'drive', 'ClsDriveNuvRows.inc'), 'w') as f:
        f.write(text)


SPEED_REGISTERS = {9: 'registers 2-3', 10: 'registers 4-5', 11: 'register 6', 12: 'register 7'}


def meaning(row, r):
    where = 'row %d' % row + (' (%s)' % SPEED_REGISTERS[row] if row in SPEED_REGISTERS else '')
    if r['choices']:
        what = 'choice ' + ', '.join('%d %s' % (n, c) for n, c in enumerate(r['choices']))
    else:
        what = '%s%s, %d to %d' % ('signed' if r['kind'] == 's' else 'unsigned', ' ' + r['unit'] if r['unit'] else '',
                                   r['lo'], r['hi'])
    what += '; power-on %d' % r['default']
    if not r['writable']:
        what += '; read only'
    return '%s: %s' % (where, what)


def readme_rows():
    lines = {}
    for m in MODELS:
        for row, _, r in m['table']:
            if 'category' in r:
                continue
            a = 3000 + 2 * row
            address = str(a) if r['size'] == 1 else '%d-%d' % (a, a + 1)
            key = (a, address, r['name'], meaning(row, r))
            lines.setdefault(key, []).append('A' if m['a'] else 'base')
    out = []
    for (a, address, name, what), series in sorted(lines.items(), key=lambda kv: (kv[0][0], kv[1][0] == 'A')):
        out.append('| holding | %s | %s | %s | %s |' % (address, 'both' if len(series) == 2 else series[0],
                                                        esc(name), what))
    for m in MODELS:
        last = 3000 + 2 * m['table'][-1][0] + 1
        out.append('| holding | 3016-%d | %s | settings area | the rows above; its other registers read 0 and '
                   'cannot be written |' % (last, 'A' if m['a'] else 'base'))
    return out


def write_readme():
    path = os.path.join(ROOT, 'tools', 'sim', 'drive', 'README.md')
    with open(path) as f:
        text = f.read()
    begin, end = '<!-- settings rows: make_nuv.py -->', '<!-- end of the settings rows -->'
    table = '\n'.join([begin, '', '| table | address | series | name | meaning |', '|---|---|---|---|---|'] +
                      readme_rows() + ['', end])
    text = re.sub(re.escape(begin) + '.*?' + re.escape(end), lambda x: table, text, flags=re.S)
    with open(path, 'w') as f:
        f.write(text)


if __name__ == '__main__':
    for m in MODELS:
        m['table'] = numbered(rows_of(m['a']))
        check(m['a'], m['table'])
    for m in MODELS:
        write_model(m, m['table'])
    write_rows()
    write_readme()
