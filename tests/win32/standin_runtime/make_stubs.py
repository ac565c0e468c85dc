#!/usr/bin/env python3
"""Writes a stub class for each WebView2 interface named on the command line, read from the SDK's
own WebView2.h: `Stub<Interface>` derives from the interface and answers every method of it and of
its bases (IUnknown aside) with E_NOTIMPL, after recording the call. The stand-in runtime's objects
derive from these and override what they really do, so a method nobody wrote shows in the record
instead of failing to compile or crashing through an empty vtable slot.

usage: make_stubs.py WebView2.h OUTPUT.h Interface...
"""
import re
import sys

INTERFACE = re.compile(r'MIDL_INTERFACE\("[0-9a-fA-F-]+"\)\s*\n\s*(\w+)\s*:\s*public\s+(\w+)\s*\{\s*public:(.*?)\n\s*\};',
                       re.S)
METHOD = re.compile(r'virtual\s+(?:/\*[^*]*\*/\s*)?(\w+)\s+STDMETHODCALLTYPE\s+(\w+)\s*\((.*?)\)\s*=\s*0\s*;', re.S)
COMMENT = re.compile(r'/\*.*?\*/', re.S)


def main() -> None:
    header, output, wanted = sys.argv[1], sys.argv[2], sys.argv[3:]
    with open(header, encoding='utf-8', errors='replace') as source:
        text = source.read()
    interfaces = {}
    for match in INTERFACE.finditer(text):
        name, base, body = match.groups()
        methods = []
        for method in METHOD.finditer(body):
            result, method_name, params = method.groups()
            params = ' '.join(COMMENT.sub('', params).split())
            methods.append((result, method_name, '' if params == 'void' else params))
        interfaces.setdefault(name, (base, methods))
    lines = ['#pragma once', '// Made by make_stubs.py from the SDK\'s WebView2.h; do not edit.', '',
             '#include "standin_runtime/standin_base.h"', '', 'namespace standin {', '']
    for name in wanted:
        if name not in interfaces:
            sys.exit(f'make_stubs.py: {name} is not in {header}')
        chain = []
        current = name
        while current in interfaces:
            chain.append(current)
            current = interfaces[current][0]
        lines.append(f'class Stub{name} : public Unknown<{name}> {{')
        lines.append(' public:')
        iids = ', '.join(f'&IID_{link}' for link in chain)
        lines.append(f'  Stub{name}() : Unknown<{name}>({{{iids}}}) {{}}')
        seen = set()
        for owner in reversed(chain):
            for result, method_name, params in interfaces[owner][1]:
                if method_name in seen:
                    continue
                seen.add(method_name)
                typed = ', '.join(
                    re.sub(r'(\w+)\s*$', '', p.strip()).strip() + ' /*' + re.search(r'(\w+)\s*$', p.strip()).group(1) + '*/'
                    for p in params.split(',') if p.strip())
                lines.append(f'  {result} STDMETHODCALLTYPE {method_name}({typed}) override {{')
                lines.append(f'    return not_implemented("{owner}::{method_name}");')
                lines.append('  }')
        lines.append('};')
        lines.append('')
    lines.append('}  // namespace standin')
    with open(output, 'w', encoding='utf-8') as out:
        out.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
