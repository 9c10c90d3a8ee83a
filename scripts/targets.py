# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""The target tables (targets/linux.txt and targets/windows.txt) for the
Python scripts: rows("linux") is the table's rows, each a dict from the
header row's column names to the row's fields."""

import os

TABLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "targets")


def rows(table):
    """Returns the rows of targets/TABLE.txt as dicts keyed by column name;
    raises ValueError on a row whose fields are not one for each column."""
    header, result = None, []
    with open(os.path.join(TABLES, table + ".txt"), encoding="utf-8") as f:
        for line in f:
            fields = line.split()
            if not fields or fields[0].startswith("#"):
                continue
            if header is None:
                header = fields
            elif len(fields) != len(header):
                raise ValueError(f"{table}: {fields[0]} has {len(fields)} fields "
                                 f"for {len(header)} columns")
            else:
                result.append(dict(zip(header, fields)))
    return result
