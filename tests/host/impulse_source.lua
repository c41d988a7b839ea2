ardour {
	["type"]    = "dsp",
	name        = "Orvanta Check Impulse",
	category    = "Utility",
	license     = "MIT",
	author      = "Orvanta-delay tests",
	description = [[One impulse at a set time of the transport, silence everywhere else. Replaces its input, so a render is the same whatever the track holds.]]
}

function dsp_ioconfig ()
	return { { audio_in = -1, audio_out = -1 } }
end

function dsp_params ()
	return {
		{ ["type"] = "input", name = "Time", min = 0, max = 60, default = 0.5, unit = "sec" },
		{ ["type"] = "input", name = "Level", min = -60, max = 0, default = -6, unit = "dB" },
	}
end

local rate = 48000

function dsp_init (r)
	rate = r
end

function dsp_run (ins, outs, n_samples)
	local ctrl = CtrlPorts:array ()
	local at = math.floor (ctrl[1] * rate + 0.5)
	local gain = 10 ^ (ctrl[2] / 20)
	local pos = Session:transport_sample ()
	local here = Session:transport_rolling () and at >= pos and at < pos + n_samples
	for c = 1, #outs do
		ARDOUR.DSP.memset (outs[c], 0, n_samples)
		if here then
			outs[c]:array ()[at - pos + 1] = gain
		end
	end
end
