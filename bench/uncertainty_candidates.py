#!/usr/bin/env python3
"""Candidate estimators of the core clock's wander, side by side on a recorded series.

Record a series with the monitor (each CPU's figures as the program takes them):
    cpuspeed-monitor --monitor --period 0.5 --count 1200 --format json > series.json
then:
    bench/uncertainty_candidates.py series.json
Each candidate sees the figures in order and states an uncertainty for each from the
earlier ones only; printed per CPU: how many consecutive pairs agree within their
combined uncertainty (sqrt(u1^2 + u2^2)), and the median uncertainty.
  rms     the program's: root mean square of the steps, shrunk to the machine's and a prior, Student's t
  mad     the median absolute step, scaled to a standard deviation
  winsor  the root mean square of the steps clipped at three times their median absolute value
"""
import json, math, statistics, sys
T=[12.706,4.303,3.182,2.776,2.571,2.447,2.365,2.306,2.262,2.228,2.201,2.179,2.160,2.145,2.131,2.120,2.110,2.101,2.093,2.086,2.080,2.074,2.069,2.064,2.060,2.056,2.052,2.048,2.045,2.042]
def t(df):
    if df<=1: return T[0]
    if df<=30:
        b=int(df); f=df-b
        return T[b-1] if b>=30 else T[b-1]+f*(T[b]-T[b-1])
    z=1.959964; return z+(z**3+z)/(4*df)+(5*z**5+16*z**3+3*z)/(96*df*df)
series={}
for line in open(sys.argv[1]):
    r=json.loads(line)
    for c in r['cpus']:
        p=c['probed_unix_time']
        if c['hz'] and (not series.get(c['cpu']) or series[c['cpu']][-1][0]!=p): series.setdefault(c['cpu'],[]).append((p,c['hz']))
def run(kind, keep=16, prior=0.005, nu0=2, kappa=4):
    steps={c:[] for c in series}; out={}
    # interleave CPUs by time so the machine pool is causal
    events=sorted((p,c,h) for c,s in series.items() for p,h in s)
    last={}; us={c:[] for c in series}; figs={c:[] for c in series}
    for p,c,h in events:
        allsteps=[x for cc in steps for x in steps[cc]]
        if kind=='rms':
            ms=(nu0*prior**2+sum(x*x/2 for x in allsteps))/(nu0+len(allsteps)); w=min(kappa,nu0+len(allsteps))
            v=(w*ms+sum(x*x/2 for x in steps[c]))/(w+len(steps[c])); u=t(w+len(steps[c]))*math.sqrt(v)
        elif kind=='mad':
            pool=steps[c] if len(steps[c])>=4 else allsteps
            if len(pool)<3: u=t(2)*prior
            else:
                s=1.4826*statistics.median(abs(x) for x in pool)/math.sqrt(2); u=t(len(pool))*s
        elif kind=='winsor':
            pool=allsteps if len(steps[c])<4 else steps[c]
            if len(pool)<3: u=t(2)*prior
            else:
                m=statistics.median(abs(x) for x in pool)*1.4826
                cl=[max(-3*m,min(3*m,x)) for x in pool]
                ms=(nu0*prior**2+sum(x*x/2 for x in cl))/(nu0+len(cl)); u=t(nu0+len(cl))*math.sqrt(ms)
        if c in last: steps[c].append(h/last[c]-1); steps[c]=steps[c][-keep:]
        last[c]=h; us[c].append(u); figs[c].append(h)
    res=[]
    for c in series:
        f=figs[c]; u=us[c]; cov=0; n=0
        for i in range(10,len(f)):
            d=abs(f[i]/f[i-1]-1); n+=1; cov+= d<=math.hypot(u[i],u[i-1])
        res.append(f"CPU{c}: cover {cov}/{n}={cov/n*100:.1f}% median u {statistics.median(u[10:])*100:.2f}%")
    return ' | '.join(res)
for kind,keep in [('rms',16),('rms',8),('rms',32),('mad',16),('mad',32),('winsor',16),('winsor',32)]:
    print(f"{kind:7s} keep {keep:2d}: {run(kind,keep)}")
d={c:[abs(s[i][1]/s[i-1][1]-1) for i in range(1,len(s))] for c,s in series.items()}
for c,x in d.items(): x=sorted(x); print(f"CPU{c} steps: median {x[len(x)//2]*100:.2f}% p90 {x[int(.9*len(x))]*100:.2f}% p95 {x[int(.95*len(x))]*100:.2f}% n={len(x)}")
